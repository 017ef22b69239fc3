import { describe, expect, it } from "vitest";
import { LocalDefaultBase, normalizeBaseUrl } from "./providers";

describe("normalizeBaseUrl", () => {
  it.each<[string | null | undefined, string]>([
    [undefined, LocalDefaultBase],
    [null, LocalDefaultBase],
    ["", LocalDefaultBase],
    ["   \t", LocalDefaultBase],
    ["///", ""],
    ["  http://10.0.0.5:8080/v1/  ", "http://10.0.0.5:8080/v1"],
    ["http://h/v1/chat/completions/", "http://h/v1"],
    ["http://h/v1/chat/completions", "http://h/v1"],
    ["http://h/v1/completions", "http://h/v1"],
    ["http://h/v1/chat", "http://h/v1"],
    ["http://h/v1/chat/completions/chat", "http://h/v1/chat/completions"],
    ["not even a url", "not even a url"],
  ])("%j gives %j", (url, base) => {
    expect(normalizeBaseUrl(url)).toBe(base);
  });

  it("answers the given fallback for a blank url", () => {
    expect(normalizeBaseUrl(" ", "http://fallback/v1")).toBe("http://fallback/v1");
  });
});
