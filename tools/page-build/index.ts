// The build steps of the page shell: product addresses in the document, the
// font with its licence, the covers' shadow, and the third-party notices.
import { join } from "node:path";
import type { Plugin } from "vite";
import { coverShadow } from "./cover-shadow";
import { pretendardFont } from "./font";
import { SYSTEM_LIBRARIES, shippedComponents } from "./notice-sources";
import { thirdPartyNotices } from "./notices";
import { productFields } from "./product-fields";

export function pageShell(repoRoot: string): Plugin[] {
  const nodeModules = join(repoRoot, "node_modules");
  return [
    productFields(join(repoRoot, "product.json")),
    ...pretendardFont(nodeModules),
    ...coverShadow(),
    thirdPartyNotices(() => shippedComponents(nodeModules), SYSTEM_LIBRARIES),
  ];
}
