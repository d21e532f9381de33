// /THIRD-PARTY-NOTICES.txt, put together at build time from the licence files
// themselves, so it always matches what ships. A missing text fails the build.
import { existsSync, readFileSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import { join } from "node:path";
import type { Plugin } from "vite";
import { staticFiles } from "./static-files";

export const NOTICES_URL = "/THIRD-PARTY-NOTICES.txt";

/** A component that ships with the program, with the files holding its licence. */
export interface NoticeSource {
  component: string;
  license: string;
  /** Each entry is one text; a list names alternative places for the same text. */
  texts: (string | string[])[];
  version?: () => string | undefined;
}

/** A library the system provides and the program only links to. */
export interface SystemLibrary {
  name: string;
  license: string;
}

export interface Notice {
  component: string;
  version?: string;
  license: string;
  texts: string[];
}

const RULE = "=".repeat(78);

function title(notice: Notice): string {
  return notice.version ? `${notice.component} ${notice.version}` : notice.component;
}

function cleanText(text: string): string {
  return text
    .replace(/\r\n?/g, "\n")
    .replace(/^(?:[ \t]*\n)+/, "")
    .replace(/\s+$/, "");
}

export function composeNotices(notices: Notice[], system: SystemLibrary[]): string {
  const lines = [
    "Leafwend 데스크톱 오픈소스 고지",
    "",
    "Leafwend에는 아래 오픈소스 구성 요소가 들어 있어요. 구성 요소마다 라이선스 전문을 뒤에 실었어요.",
    "",
    ...notices.map((notice) => `  ${title(notice)} — ${notice.license}`),
    "",
    "운영체제가 제공하는 시스템 라이브러리도 써요. 이 라이브러리들은 Leafwend와 함께 배포하지 않아요.",
    "",
    ...system.map((library) => `  ${library.name} — ${library.license}`),
  ];
  for (const notice of notices) {
    lines.push("", "", RULE, title(notice), `라이선스: ${notice.license}`, RULE);
    for (const text of notice.texts) lines.push("", cleanText(text));
  }
  return `${lines.join("\n")}\n`;
}

/** The first of the alternatives that exists; throws naming all of them otherwise. */
export function readLicenseText(alternatives: string | string[]): string {
  const paths = typeof alternatives === "string" ? [alternatives] : alternatives;
  const found = paths.find((path) => existsSync(path));
  if (found === undefined) throw new Error(`licence text not found: ${paths.join(" or ")}`);
  const text = readFileSync(found, "utf8");
  if (text.trim() === "") throw new Error(`licence text is empty: ${found}`);
  return text;
}

export function readNotices(sources: NoticeSource[]): Notice[] {
  return sources.map((source) => ({
    component: source.component,
    version: source.version?.(),
    license: source.license,
    texts: source.texts.map(readLicenseText),
  }));
}

export function npmVersion(packageDir: string): string {
  const manifest: unknown = JSON.parse(readFileSync(join(packageDir, "package.json"), "utf8"));
  const version = (manifest as { version?: unknown }).version;
  if (typeof version !== "string") throw new Error(`no version in ${packageDir}/package.json`);
  return version;
}

/** The upstream version from a Debian package's changelog, when it can be read. */
export function debianVersion(docDirs: string[]): string | undefined {
  for (const dir of docDirs) {
    try {
      const first = gunzipSync(readFileSync(join(dir, "changelog.Debian.gz"))).toString("utf8").split("\n", 1)[0];
      const version = /\(([^)]+)\)/.exec(first)?.[1];
      if (version) return version.replace(/^\d+:/, "").replace(/-[^-]*$/, "");
    } catch {
      // Try the next folder; the version is only a courtesy.
    }
  }
  return undefined;
}

export function thirdPartyNotices(sources: () => NoticeSource[], system: SystemLibrary[]): Plugin {
  return staticFiles("leafwend:third-party-notices", () => [
    {
      url: NOTICES_URL,
      contentType: "text/plain; charset=utf-8",
      load: () => composeNotices(readNotices(sources()), system),
    },
  ]);
}
