// Outlines (tables of contents) for generated PDFs, as makePdf's
// `catalogEntries` option: nested entries leading to pages by reference or by name, and the
// faults real files have: destinations naming missing pages or objects,
// names not in the document, cycles, control characters and huge titles.

/** A PDF text string of any text: UTF-16BE with its byte order mark, in hex. */
export function pdfText(text) {
  const units = [];
  for (let i = 0; i < text.length; i++) units.push(text.charCodeAt(i).toString(16).padStart(4, "0"));
  return `<FEFF${units.join("")}>`;
}

/**
 * outline: [{ title, to, kids, loop }], where `to` is a 0-based page index, a
 * name (string) looked up in `names`, or { raw } written as the /Dest as it is;
 * loop: true makes the entry's children the outline's own top level again (a cycle).
 * names: { name: page index or { raw } }.
 * pageMode: the catalog's /PageMode, e.g. "UseOutlines".
 */
export function withOutline(outline, { names = {}, pageMode } = {}) {
  return ({ reserve, set, pages }) => {
    const dest = (to) => {
      if (typeof to === "number") return `[${pages[to] ?? 9999} 0 R/Fit]`;
      if (typeof to === "string") return `(${to})`;
      return to.raw;
    };
    const root = reserve();
    // Numbers first: entries point at their siblings, parents and children.
    const number = (items) => items.map((item) => ({ item, id: reserve(), kids: number(item.kids ?? []) }));
    const top = number(outline);
    const write = (level, parent) => {
      level.forEach(({ item, id, kids }, i) => {
        const links = [`/Parent ${parent} 0 R`];
        if (i > 0) links.push(`/Prev ${level[i - 1].id} 0 R`);
        if (i < level.length - 1) links.push(`/Next ${level[i + 1].id} 0 R`);
        const children = item.loop ? top : kids;
        if (children.length > 0) {
          links.push(`/First ${children[0].id} 0 R/Last ${children[children.length - 1].id} 0 R/Count ${-children.length}`);
        }
        const target = item.to === undefined ? "" : `/Dest ${dest(item.to)}`;
        set(id, `<</Title ${pdfText(item.title)}${links.join("")}${target}>>`);
        if (!item.loop) write(kids, id);
      });
    };
    write(top, root);
    set(root, `<</Type/Outlines/First ${top[0].id} 0 R/Last ${top[top.length - 1].id} 0 R/Count ${top.length}>>`);
    let extra = `/Outlines ${root} 0 R`;
    const named = Object.keys(names).sort();
    if (named.length > 0) {
      const tree = reserve();
      set(tree, `<</Names[${named.map((name) => `(${name})${dest(names[name])}`).join("")}]>>`);
      extra += `/Names<</Dests ${tree} 0 R>>`;
    }
    if (pageMode) extra += `/PageMode/${pageMode}`;
    return extra;
  };
}

/** chapters × sections entries: chapter c at page c × per, its sections on the pages after. */
export function regularOutline(chapters, sections, pagesPerChapter) {
  return Array.from({ length: chapters }, (_, c) => ({
    title: `${c + 1}장`,
    to: c * pagesPerChapter,
    kids: Array.from({ length: sections }, (_, s) => ({
      title: `${c + 1}.${s + 1}절`,
      to: c * pagesPerChapter + Math.min(pagesPerChapter - 1, s + 1),
    })),
  }));
}
