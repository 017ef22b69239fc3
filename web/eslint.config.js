// The pages' lint, run by `npm run lint` and by the test suite (ctest's web.eslint), so a finding
// fails CI. The hooks rules check what the compiler cannot: hooks called in a fixed order, and
// every value an effect, memo or callback reads named in its dependency list. The type-aware
// TypeScript rules catch promises left floating and values of another type passed where the
// types do not say so.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: {
        project: ["./tsconfig.json", "./tsconfig.node.json"],
        tsconfigRootDir: import.meta.dirname,
      },
    },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // `void promise` says "not awaited, on purpose"; an unmarked one is a finding.
      "@typescript-eslint/no-floating-promises": ["error", { ignoreVoid: true }],
      // A rejection handed on as it came (an abort's reason, a failure passed through) is fine;
      // a new one made of a bare text is not.
      "@typescript-eslint/prefer-promise-reject-errors": ["error", { allowThrowingAny: true, allowThrowingUnknown: true }],
      // A parameter or binding named with a leading underscore is unused on purpose (a handler's
      // signature, a member taken out of a rest).
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // Tests stand in for the shell, whose bridge rejects with an error text rather than an Error,
    // answer async interfaces at once, read JSON of any shape and hand mocked methods around.
    files: ["src/**/*.test.ts", "src/**/testing/**"],
    rules: {
      "@typescript-eslint/require-await": "off",
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/prefer-promise-reject-errors": "off",
      "@typescript-eslint/unbound-method": "off",
      "@typescript-eslint/no-unsafe-assignment": "off",
      "@typescript-eslint/no-unsafe-member-access": "off",
      "@typescript-eslint/no-unsafe-return": "off",
    },
  },
  {
    // This file itself is plain JavaScript outside the TypeScript projects.
    files: ["**/*.js"],
    ...tseslint.configs.disableTypeChecked,
  },
);
