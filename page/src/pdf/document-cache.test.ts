import { describe, expect, it, vi } from "vitest";
import { pathKey } from "../shared/book-paths";
import { DocumentCache } from "./document-cache";
import { tick } from "../test-support/tick";

interface FakeDoc {
  path: string;
  broken: boolean;
}

/** A document source whose opens the test settles by hand. */
function fakeSource() {
  const pending = new Map<string, { resolve: (doc: FakeDoc) => void; reject: (error: unknown) => void }[]>();
  const open = vi.fn((path: string) =>
    new Promise<FakeDoc>((resolve, reject) => {
      pending.set(path, [...(pending.get(path) ?? []), { resolve, reject }]);
    }),
  );
  const close = vi.fn(async (_doc: FakeDoc) => {});
  const source = { open, close, keyOf: pathKey, isOpen: (doc: FakeDoc) => !doc.broken };
  const settle = (path: string) => {
    const doc = { path, broken: false };
    pending.get(path)?.shift()?.resolve(doc);
    return doc;
  };
  const fail = (path: string, error: unknown) => pending.get(path)?.shift()?.reject(error);
  return { source, open, close, settle, fail };
}

/** Opens each path and fulfils it, returning the documents. */
async function openAll(cache: DocumentCache<FakeDoc>, fake: ReturnType<typeof fakeSource>, paths: string[]) {
  const docs: FakeDoc[] = [];
  for (const path of paths) {
    const promise = cache.open(path);
    fake.settle(path);
    docs.push(await promise);
  }
  return docs;
}

describe("DocumentCache", () => {
  it("shares one pending open between callers and forms of one Windows path", async () => {
    const fake = fakeSource();
    const cache = new DocumentCache(fake.source, 3);
    const first = cache.open("C:\\Books\\A.pdf");
    const second = cache.open("c:/books/a.PDF");
    expect(second).toBe(first);
    expect(fake.open).toHaveBeenCalledTimes(1);
    fake.settle("C:\\Books\\A.pdf");
    expect((await second).path).toBe("C:\\Books\\A.pdf");
  });

  it("keeps paths that are not Windows paths apart by case", () => {
    const fake = fakeSource();
    const cache = new DocumentCache(fake.source, 3);
    expect(cache.open("/books/a.pdf")).not.toBe(cache.open("/books/A.pdf"));
    expect(fake.open).toHaveBeenCalledTimes(2);
  });

  it.each([
    { case: "a fourth book closes the least recent", opens: ["a", "b", "c", "d"], closed: ["a"] },
    { case: "reopening a book makes it the most recent", opens: ["a", "b", "c", "a", "d"], closed: ["b"] },
    { case: "two more books close the two least recent", opens: ["a", "b", "c", "d", "e"], closed: ["a", "b"] },
    { case: "three books close nothing", opens: ["a", "b", "c", "c", "a"], closed: [] },
  ])("$case", async ({ opens, closed }) => {
    const fake = fakeSource();
    const cache = new DocumentCache(fake.source, 3);
    for (const path of opens) {
      const promise = cache.open(path);
      fake.settle(path);
      await promise;
    }
    await tick();
    expect(fake.close.mock.calls.map(([doc]) => doc.path)).toEqual(closed);
  });

  it("closes an evicted document only once its open has fulfilled", async () => {
    const fake = fakeSource();
    const cache = new DocumentCache(fake.source, 3);
    void cache.open("a");
    await openAll(cache, fake, ["b", "c", "d"]);
    await tick();
    expect(fake.close).not.toHaveBeenCalled();
    const a = fake.settle("a");
    await tick();
    expect(fake.close).toHaveBeenCalledWith(a);
  });

  it("drops a failed open so the next open reads the file afresh", async () => {
    const fake = fakeSource();
    const cache = new DocumentCache(fake.source, 3);
    const failed = cache.open("a");
    fake.fail("a", "not a PDF");
    await expect(failed).rejects.toBe("not a PDF");
    const again = cache.open("a");
    expect(again).not.toBe(failed);
    expect(fake.open).toHaveBeenCalledTimes(2);
    fake.settle("a");
    await expect(again).resolves.toMatchObject({ path: "a" });
  });

  it("does not count a failed open against the three", async () => {
    const fake = fakeSource();
    const cache = new DocumentCache(fake.source, 3);
    const failed = cache.open("x");
    fake.fail("x", "broken");
    await expect(failed).rejects.toBe("broken");
    await openAll(cache, fake, ["a", "b", "c"]);
    await tick();
    expect(fake.close).not.toHaveBeenCalled();
  });

  it("keeps a newer open when an evicted older open of the same path fails", async () => {
    const fake = fakeSource();
    const cache = new DocumentCache(fake.source, 1);
    const old = cache.open("a");
    await openAll(cache, fake, ["b"]);
    const newer = cache.open("a");
    expect(newer).not.toBe(old);
    fake.fail("a", "gone");
    await expect(old).rejects.toBe("gone");
    expect(cache.open("a")).toBe(newer);
  });

  it("reopens a document that broke after its open instead of handing it out again", async () => {
    const fake = fakeSource();
    const cache = new DocumentCache(fake.source, 3);
    const [doc] = await openAll(cache, fake, ["a"]);
    doc.broken = true;
    const again = cache.open("a");
    fake.settle("a");
    expect(await again).not.toBe(doc);
    await tick();
    expect(fake.close).toHaveBeenCalledWith(doc);
  });

  it("forgets a path: closes its document, ignores failures and unknown paths", async () => {
    const fake = fakeSource();
    fake.close.mockRejectedValue(new Error("destroy failed"));
    const cache = new DocumentCache(fake.source, 3);
    const [a] = await openAll(cache, fake, ["C:\\A.pdf"]);
    const failing = cache.open("b");
    cache.forget("c:/a.pdf");
    cache.forget("b");
    cache.forget("never opened");
    fake.fail("b", "broken");
    await expect(failing).rejects.toBe("broken");
    await tick();
    expect(fake.close.mock.calls).toEqual([[a]]);
    void cache.open("C:\\A.pdf");
    expect(fake.open).toHaveBeenCalledTimes(3);
  });
});
