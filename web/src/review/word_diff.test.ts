import { describe, expect, it } from "vitest";
import { diffWords, normalizeWord, splitWords } from "./word_diff";

// The marked words of a diff, in order; null when there is nothing to show.
function marked(source: string, result: string): { words: string[]; changes: number } | null {
  const diff = diffWords(source, result);
  if (!diff) return null;
  return { words: diff.tokens.filter((t) => t.changed).map((t) => t.text), changes: diff.changes };
}

const words = (count: number, word = "w") => Array.from({ length: count }, (_, i) => `${word}${i}`).join(" ");

describe("diffWords", () => {
  it.each([
    ["identical texts", "the cat sat", "the cat sat", null],
    ["a change of case only", "hello world", "Hello world", { words: ["Hello"], changes: 1 }],
    ["replaced words; trailing punctuation kept", "I has a apple.", "I have an apple.", { words: ["have", "an"], changes: 2 }],
    ["a swap keeps the later word (ties drop source words)", "a b", "b a", { words: ["a"], changes: 1 }],
    ["similarity of exactly 0.4 passes", "one two three four five", "one two 3 4 5", { words: ["3", "4", "5"], changes: 3 }],
    ["similarity below 0.4 shows nothing", "one two three four five", "one 2 3 4 5", null],
    ["whitespace alone changed", "one two\tthree", "one\ntwo   three", null],
    ["empty source", "", "hello", null],
    ["all-whitespace result", "hello", " \u00A0\u3000\n", null],
    ["punctuation-only words align, differing ones are marked", "wait - now", "wait – now", { words: ["–"], changes: 1 }],
    ["identical punctuation-only words stay unmarked", "wait - now", "wait - then", { words: ["then"], changes: 1 }],
    ["edge punctuation aligns but is marked", "(hello) world!", "hello world", { words: ["hello", "world"], changes: 2 }],
    ["an inserted word", "see you later", "see you much later", { words: ["much"], changes: 1 }],
    ["emoji words align with each other, a changed skin tone is marked", "nice 👍 work", "nice 👍🏽 work", { words: ["👍🏽"], changes: 1 }],
    ["a sentence without spaces is one word", "我喜欢猫。 好的", "我喜欢狗。 好的", { words: ["我喜欢狗。"], changes: 1 }],
  ])("%s", (_name, source, result, expected) => {
    expect(marked(source, result)).toEqual(expected);
  });

  it("keeps the result's own whitespace and gives the result back when joined", () => {
    const result = "Hello,\u00A0dear\n\n  world\u2028again ";
    const diff = diffWords("hello dear world again", result);
    expect(diff).not.toBeNull();
    expect(diff!.tokens.map((t) => t.text).join("")).toBe(result);
    expect(diff!.tokens.map((t) => t.text)).toEqual(["Hello,", "\u00A0", "dear", "\n\n  ", "world", "\u2028", "again", " "]);
    expect(diff!.tokens.filter((t) => /^\s+$/u.test(t.text)).every((t) => !t.changed)).toBe(true);
    expect(diff!.changes).toBe(1);
  });

  it("gives up above 250000 word pairs, not at it", () => {
    // 500 x 500 passes; 501 x 500 does not.
    expect(diffWords(words(500), `${words(499)} changed`)?.changes).toBe(1);
    expect(diffWords(words(501), `${words(499)} changed`)).toBeNull();
  });
});

describe("words and their comparison form", () => {
  it.each([
    ["tabs, no-break and ideographic spaces separate words", "a\tb\u00A0c\u3000d\uFEFFe", ["a", "b", "c", "d", "e"]],
    ["a zero-width space does not", "a\u200Bb", ["a\u200Bb"]],
    ["runs collapse and ends are trimmed", "  a  \n b ", ["a", "b"]],
  ])("%s", (_name, text, expected) => {
    expect(splitWords(text)).toEqual(expected);
  });

  it.each([
    ["Hello,", "hello"],
    ["«Ça»", "ça"],
    ["--", ""],
    ["\u0301e\u0301", "e"], // combining marks are neither letters nor numbers
    ["3.14", "3.14"],
    ["ΣΊΣΥΦΟΣ", "σίσυφος"], // the default mapping, not a locale's
    ["İstanbul", "i\u0307stanbul"],
    ["«ok👨\u200D👩\u200D👧ok»", "ok👨\u200D👩\u200D👧ok"],
    ["👍🏽", ""],
  ])("%s compares as %s", (word, expected) => {
    expect(normalizeWord(word)).toBe(expected);
  });

  // Only the ends are stripped: a run of symbols inside a word stays, however long.
  const family = "👨\u200D👩\u200D👧";
  it.each([
    ["thousands of joined emoji between two letters", `a${family.repeat(3000)}b!`, `a${family.repeat(3000)}b`],
    ["long dash runs around one letter", `«${"-".repeat(20000)}x${"-".repeat(20000)}»`, "x"],
    ["a long run of symbols alone", "*".repeat(20000), ""],
  ])("%s", (_name, word, expected) => {
    expect(normalizeWord(word)).toBe(expected);
  });
});
