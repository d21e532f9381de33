// The page's layers: shared ← pdf ← reader, library ← app. Test support sits
// beside them and is for tests only. `npm run check-layers` (part of make test);
// page-layers.test.ts shows that an import pointing up fails it.
const src = "^page/src/";
const test = "\\.test\\.ts$";
const below = (layer, ...forbidden) => ({
  name: `${layer}-points-down`,
  comment: `${layer}/ may not import ${forbidden.join(", ")}/`,
  severity: "error",
  from: { path: `${src}${layer}/` },
  to: { path: `${src}(${forbidden.join("|")})/` },
});

module.exports = {
  forbidden: [
    below("shared", "pdf", "reader", "library", "app"),
    below("pdf", "reader", "library", "app"),
    below("reader", "library", "app"),
    below("library", "reader", "app"),
    {
      name: "test-support-only-in-tests",
      comment: "only tests and test support import test support",
      severity: "error",
      from: { path: src, pathNot: [test, `${src}test-support/`] },
      to: { path: `${src}test-support/` },
    },
    {
      name: "no-cycles",
      severity: "error",
      from: { path: src },
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "node_modules" },
    tsConfig: { fileName: "tsconfig.json" },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: [".ts", ".d.ts", ".js", ".mjs"] },
  },
};
