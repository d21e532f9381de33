// Build step: compiles the web-process extension's bridge script (TypeScript)
// and writes it as a C header holding the script text, so the extension
// carries it without a file of its own at run time.
//   node tools/webext-bridge.mjs src/webext/bridge.ts build/generated/webext/bridge_script.h
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

/**
 * The script the extension evaluates: an expression whose value is the
 * module's `bootstrap`. The module runs inside a function of its own, so
 * nothing of it lands in the page's global scope.
 */
export function bridgeScript(source, fileName = "bridge.ts") {
  const { outputText, diagnostics } = ts.transpileModule(source, {
    fileName,
    reportDiagnostics: true,
    compilerOptions: {
      target: ts.ScriptTarget.ES2022,
      module: ts.ModuleKind.CommonJS,
      removeComments: true,
      strict: true,
    },
  });
  if (diagnostics?.length) {
    throw new Error(ts.formatDiagnostics(diagnostics, {
      getCanonicalFileName: (name) => name,
      getCurrentDirectory: () => process.cwd(),
      getNewLine: () => "\n",
    }));
  }
  return `(function () {\nconst exports = {};\n${outputText}\nreturn exports.bootstrap;\n})()`;
}

/** A C header defining `kBootstrap`, the script's UTF-8 bytes ending in NUL. */
export function cHeader(script) {
  const bytes = [...Buffer.from(script, "utf8"), 0];
  const lines = [];
  for (let i = 0; i < bytes.length; i += 16) lines.push(`  ${bytes.slice(i, i + 16).join(", ")},`);
  return `/* Generated from src/webext/bridge.ts by tools/webext-bridge.mjs; do not edit. */\n` +
    `static const char kBootstrap[] = {\n${lines.join("\n")}\n};\n`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) {
    console.error("usage: webext-bridge.mjs INPUT.ts OUTPUT.h");
    process.exit(2);
  }
  const header = cHeader(bridgeScript(readFileSync(input, "utf8"), input));
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, header);
}
