import { describe, expect, it } from "vitest";

import { bake_frame_headers, encode_bake_directory_header } from "./bake_directory_header";

describe("encode_bake_directory_header", () => {
  it.each([
    ["/home/al/.local/share/com.qiro.app/output-bakes/p/o", "/home/al/.local/share/com.qiro.app/output-bakes/p/o"],
    ["/home/홍길동/output-bakes/p", "/home/%ED%99%8D%EA%B8%B8%EB%8F%99/output-bakes/p"],
    ["/home/José/x", "/home/Jos%C3%A9/x"],
    ["/my folder/100%", "/my%20folder/100%25"],
    ["/a\tb\u007f", "/a%09b%7F"],
    ["", ""],
  ])("%s", (directory, header) => {
    expect(encode_bake_directory_header(directory)).toBe(header);
  });

  it("gives only visible ASCII, which decodes back to the folder's UTF-8", () => {
    const directory = "/home/사용자/Ünïcødé 📁/output-bakes/프로젝트/output";
    const header = encode_bake_directory_header(directory);
    expect(header).toMatch(/^[\x21-\x7e]*$/);
    expect(decodeURIComponent(header)).toBe(directory);
  });

  it("names the header the native side reads", () => {
    expect(bake_frame_headers("/é")).toEqual({ "x-output-bake-directory": "/%C3%A9" });
  });
});
