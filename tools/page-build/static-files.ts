// Emits files that come from outside the page's sources (node_modules, the
// system) into the build, and serves the same files from the dev server, so
// the page asks for them at one address in both.
import type { Plugin } from "vite";

export interface StaticFile {
  /** Address in the built page, such as "/fonts/PretendardVariable.woff2". */
  url: string;
  contentType: string;
  /** Reads the content; throws when a source is missing. */
  load(): Uint8Array | string;
}

export function staticFiles(name: string, files: () => StaticFile[]): Plugin {
  return {
    name,
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const url = (request.url ?? "").split("?")[0];
        const file = files().find((candidate) => candidate.url === url);
        if (!file) return next();
        try {
          const body = file.load();
          response.setHeader("Content-Type", file.contentType);
          response.end(body);
        } catch (error) {
          next(error);
        }
      });
    },
    generateBundle() {
      for (const file of files()) {
        try {
          this.emitFile({ type: "asset", fileName: file.url.replace(/^\/+/, ""), source: file.load() });
        } catch (error) {
          this.error(`${file.url}: ${error instanceof Error ? error.message : String(error)}`);
        }
      }
    },
  };
}
