import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

const here = (file: string) => fileURLToPath(new URL(file, import.meta.url));

// Modules that land in named chunks the pages share, so each page pulls in exactly what it uses:
// the overlay, which stays loaded all day, must never pay for the store or the main page's styles.
//   theme  - Preact, the bridge helpers and the theme: every page
//   store  - the rest of the shared module (command wrappers, settings and keys, the AI request
//            client, prompts, the HTTP client): the main and review pages
//   tokens - the design tokens stylesheet with the font faces, for pages without the main stylesheet
// The bindings loaded on demand (window background, log-in launch) get chunks of their own.
const onDemand = ["/src/shared/window_background.ts", "/src/shared/autostart.ts"];

function chunkFor(id: string): string | undefined {
  if (id.includes("/node_modules/preact/")) return "theme";
  if (id.endsWith("/src/shared/bridge.ts") || id.endsWith("/src/shared/theme.ts")) return "theme";
  if (id.endsWith("/src/shared/tokens.css")) return "tokens";
  if (onDemand.some((path) => id.endsWith(path))) return undefined;
  if (/\/src\/shared\/[a-z_]+\.ts$/.test(id)) return "store";
  return undefined;
}

// The faces the main window's first frame draws with. Without a preload each is requested only
// when the first layout meets text in it, after every script has run, and the page's load then
// waits for four more round trips through the shell; preloaded, they arrive while the scripts run.
// Only the Latin parts: the first frame's texts are English.
const firstFrameFonts = [
  "nunito-latin-400-normal",
  "nunito-latin-500-normal",
  "outfit-latin-700-normal",
  "geist-mono-latin-wght-normal",
];

function preloadFirstFrameFonts(): Plugin {
  return {
    name: "kestro-preload-first-frame-fonts",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        if (!ctx.bundle || !ctx.path.endsWith("/index.html")) return [];
        const files = Object.keys(ctx.bundle);
        return firstFrameFonts.map((stem) => {
          const file = files.find((name) => new RegExp(`^assets/${stem}-[A-Za-z0-9_-]{8}\\.woff2$`).test(name));
          if (!file) throw new Error(`the main page's font ${stem} is not in the build`);
          // Fonts are fetched in CORS mode; a preload in another mode would be fetched twice.
          return {
            tag: "link",
            attrs: { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: `/${file}` },
            injectTo: "head" as const,
          };
        });
      },
    },
  };
}

export default defineConfig({
  plugins: [preloadFirstFrameFonts()],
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
