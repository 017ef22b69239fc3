import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = (file: string) => fileURLToPath(new URL(file, import.meta.url));

// Modules that land in named chunks the pages share, so each page pulls in exactly what it uses:
// the overlay, which stays loaded all day, must never pay for the store or the main page's styles.
//   theme  - Preact, the bridge helpers and the theme: every page
//   store  - the command wrappers: the main and review pages
//   tokens - the design tokens stylesheet for pages without the main stylesheet
function chunkFor(id: string): string | undefined {
  if (id.includes("/node_modules/preact/")) return "theme";
  if (id.endsWith("/src/shared/bridge.ts") || id.endsWith("/src/shared/theme.ts")) return "theme";
  if (id.endsWith("/src/shared/store.ts")) return "store";
  if (id.endsWith("/src/shared/tokens.css")) return "tokens";
  return undefined;
}

export default defineConfig({
  root: here("."),
  base: "/",
  publicDir: false,
  esbuild: {
    jsx: "automatic",
    jsxImportSource: "preact",
  },
  build: {
    outDir: here("dist"),
    assetsDir: "assets",
    // The shell's web view supports modulepreload natively; the polyfill would be dead weight.
    modulePreload: { polyfill: false },
    // Inlined assets would defeat the per-file brotli compression and caching of the shell.
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rollupOptions: {
      input: {
        main: here("index.html"),
        overlay: here("overlay.html"),
        review: here("review.html"),
      },
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8].[ext]",
        manualChunks: chunkFor,
      },
    },
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
