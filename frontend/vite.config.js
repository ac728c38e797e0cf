import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

export default defineConfig({
  plugins: [vue()],
  // Every component is written with script setup; the options API's runtime is dead weight.
  define: { __VUE_OPTIONS_API__: false },
  build: {
    // Browsers of late 2022: top-level await and everything else the page uses, which the web
    // view has; set here so that the bundle does not change with the Vite release's own default.
    target: ['chrome107', 'edge107', 'firefox104', 'safari16'],
    outDir: 'dist',
    emptyOutDir: true,
    // The host embeds every file; inlining small ones would only hide them from the table.
    assetsInlineLimit: 0,
    modulePreload: false,
    // One script module and one stylesheet: the asset table and the page name exactly two.
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        // Keep the stylesheet named after the page, as the script is.
        assetFileNames: (asset) =>
          asset.names?.some((name) => name.endsWith('.css'))
            ? 'assets/index-[hash][extname]'
            : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.js'],
    // The suite shares the machine with native builds; few, light workers start in time.
    pool: 'threads',
    maxWorkers: 3,
    setupFiles: ['tests/setup.js'],
  },
});
