import { describe, expect, it, vi } from "vitest";
import { deferred, type Deferred } from "../test-support/deferred";
import { BookChoosers, chosenPaths, PDF_FILTERS } from "./intake-choosers";

describe("chosenPaths", () => {
  it.each([
    [null, []],
    [undefined, []],
    ["", []],
    ["/b/a.pdf", ["/b/a.pdf"]],
    [["/b/a.pdf", "/b/c.PDF"], ["/b/a.pdf", "/b/c.PDF"]],
    [[], []],
    [["/b/a.pdf", 3, null, ""], ["/b/a.pdf"]],
    [{ path: "/b/a.pdf" }, []],
  ])("%j → %j", (answer, expected) => {
    expect(chosenPaths(answer)).toEqual(expected);
  });
});

function setUp() {
  const dialogs: { kind: string; answer: Deferred<unknown> }[] = [];
  const open = (kind: string) => {
    const answer = deferred<unknown>();
    dialogs.push({ kind, answer });
    return answer.promise;
  };
  const parts = {
    openFilesDialog: vi.fn(() => open("files")),
    openFolderDialog: vi.fn(() => open("folder")),
    intakePaths: vi.fn(async () => {}),
  };
  return { choosers: new BookChoosers(parts), parts, dialogs };
}

describe("BookChoosers", () => {
  it("asks for PDFs under one filter named PDF and takes every chosen path", async () => {
    const t = setUp();
    const done = t.choosers.chooseFiles();
    expect(t.parts.openFilesDialog).toHaveBeenCalledWith(PDF_FILTERS);
    expect(PDF_FILTERS).toEqual([{ name: "PDF", extensions: ["pdf"] }]);
    t.dialogs[0].answer.resolve(["/b/1.pdf", "/b/2.pdf"]);
    await done;
    expect(t.parts.intakePaths).toHaveBeenCalledWith(["/b/1.pdf", "/b/2.pdf"]);
  });

  it("takes the one chosen folder as a list of one", async () => {
    const t = setUp();
    const done = t.choosers.chooseFolder();
    t.dialogs[0].answer.resolve("/books");
    await done;
    expect(t.parts.intakePaths).toHaveBeenCalledWith(["/books"]);
  });

  it("changes nothing when the dialog is cancelled or fails", async () => {
    const t = setUp();
    const cancelled = t.choosers.chooseFiles();
    t.dialogs[0].answer.resolve(null);
    await cancelled;
    const failed = t.choosers.chooseFolder();
    t.dialogs[1].answer.reject("no display");
    await failed;
    expect(t.parts.intakePaths).not.toHaveBeenCalled();
  });

  it("opens one dialog at a time; the next may open once it is closed", async () => {
    const t = setUp();
    const first = t.choosers.chooseFiles();
    await t.choosers.chooseFolder();
    await t.choosers.chooseFiles();
    expect(t.dialogs.map((d) => d.kind)).toEqual(["files"]);
    t.dialogs[0].answer.resolve(null);
    await first;
    const second = t.choosers.chooseFolder();
    expect(t.dialogs.map((d) => d.kind)).toEqual(["files", "folder"]);
    t.dialogs[1].answer.resolve("/books");
    await second;
    expect(t.parts.intakePaths).toHaveBeenCalledTimes(1);
  });
});
