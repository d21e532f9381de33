import { readFileSync } from "node:fs";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { COVER_RADIUS, COVER_SHADOWS, coverShadowBorderImage, drawCoverShadow, encodePng, shadowReach } from "./cover-shadow";

const styles = join(import.meta.dirname, "../../page/src/styles");
const css = (name: string) => readFileSync(join(styles, name), "utf8");

describe("the cover shadow picture", () => {
  it("draws the shadow token and corner radius the style sheets name", () => {
    const token = /--cover-shadow:\s*([^;]+);/.exec(css("tokens.css"))?.[1];
    const drawn = COVER_SHADOWS.map((s) => `${s.dx}${s.dx ? "px" : ""} ${s.dy}px ${s.blur}px #3a2a15${s.alpha.toString(16)}`).join(", ");
    expect(token).toBe(drawn);
    expect(/--r1:\s*(\d+)px;/.exec(css("tokens.css"))?.[1]).toBe(String(COVER_RADIUS));
  });

  it("is laid around the cover with the slices, widths and outsets it was drawn for", () => {
    const used = /\.cover \{[^}]*border-image: ([^;]+);/.exec(css("library.css"))?.[1];
    expect(used).toBe(coverShadowBorderImage());
  });

  it("reaches as far as the blur beyond the offset cover on each side", () => {
    expect(shadowReach(COVER_SHADOWS)).toEqual({ top: 14, right: 24, bottom: 34, left: 24 });
  });

  it("is clear inside the cover and at the far corners, and heavier below the cover than above", () => {
    const { width, height, pixels } = drawCoverShadow();
    const alpha = (x: number, y: number) => pixels[(Math.round(y) * width + Math.round(x)) * 4 + 3];
    const reach = shadowReach(COVER_SHADOWS);
    const [left, top] = [reach.left * 2, reach.top * 2];
    const [right, bottom] = [width - reach.right * 2, height - reach.bottom * 2];
    const middle = width / 2;
    expect(alpha(middle, (top + bottom) / 2)).toBe(0);
    expect(alpha(0, 0)).toBe(0);
    expect(alpha(width - 1, height - 1)).toBeLessThan(2);
    // 2 CSS px outside each edge.
    const below = alpha(middle, bottom + 4);
    const above = alpha(middle, top - 4);
    expect(below).toBeGreaterThan(above * 2);
    expect(alpha(left - 4, (top + bottom) / 2)).toBeGreaterThan(0);
    // Pixel x mirrors width - 1 - x.
    expect(alpha(right + 3, (top + bottom) / 2)).toBe(alpha(left - 4, (top + bottom) / 2));
    // Both shadows at their fullest together: 1 - (1 - 0x24/255)(1 - 0x1f/255) of 255.
    expect(Math.max(...pixels.filter((_, i) => i % 4 === 3))).toBeLessThanOrEqual(63);
  });

  it("encodes a PNG whose rows inflate back to the pixels", () => {
    const picture = drawCoverShadow();
    const png = Buffer.from(encodePng(picture));
    expect(png.subarray(1, 4).toString("latin1")).toBe("PNG");
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([picture.width, picture.height]);
    const data = png.subarray(33 + 8, png.length - 12 - 4);
    const rows = inflateSync(data);
    const stride = 1 + picture.width * 4;
    const y = Math.floor(picture.height * 0.9);
    expect(rows[y * stride]).toBe(0);
    expect([...rows.subarray(y * stride + 1, (y + 1) * stride)]).toEqual([...picture.pixels.subarray(y * picture.width * 4, (y + 1) * picture.width * 4)]);
  });
});
