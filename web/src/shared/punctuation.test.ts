import { describe, expect, it } from "vitest";
import { cleanPunctuation } from "./punctuation";

describe("cleanPunctuation", () => {
  // [what it shows, source, output, cleaned]
  it.each<[string, string, string, string]>([
    ["curly double quotes become straight", "say hi", "say \u201Chi\u201D", 'say "hi"'],
    ["a source with a curly quote keeps them", "\u201Cx", "say \u201Chi\u201D", "say \u201Chi\u201D"],
    ["a low-9 quote keeps the pair", "x", "\u201Ehi\u201C", "\u201Ehi\u201C"],
    ["curly single quotes become straight", "its", "it\u2019s", "it's"],
    ["a single low-9 quote keeps them", "x", "\u201Ahi\u2018", "\u201Ahi\u2018"],
    ["typographic spaces become spaces", "a b", "a\u00A0b\u2007c\u202Fd", "a b c d"],
    ["the source's own no-break space keeps them", "a\u00A0b", "a\u00A0b", "a\u00A0b"],
    ["typographic hyphens become hyphens", "x", "e\u2010mail, non\u2011stop", "e-mail, non-stop"],
    ["a number range with an en dash", "x", "10\u201320", "10-20"],
    ["a number range with blanks", "x", "10 \u2013 20", "10-20"],
    ["a chain of three numbers", "x", "1\u20132\u20133", "1-2, 3"],
    ["an em dash between words", "x", "fast \u2014 and cheap", "fast, and cheap"],
    ["a dash at the start of a line stays", "x", "list\n\u2014 item", "list\n\u2014 item"],
    ["a dash before a line end stays", "x", "wait \u2014\nnext", "wait \u2014\nnext"],
    ["the source's own dash keeps them", "a \u2014 b", "fast \u2014 and", "fast \u2014 and"],
    ["a semicolon join becomes a sentence", "x", "Done; next step", "Done. Next step"],
    ["a full stop before the semicolon", "x", "Done.; next", "Done. Next"],
    ["a mention keeps its case", "x", "ok; @team", "ok. @team"],
    ["a number keeps its case", "x", "ok; 3 files", "ok. 3 files"],
    ["a hashtag keeps its case", "x", "ok; #ship", "ok. #ship"],
    ["an at sign inside a word keeps its case", "x", "mail; me@example.com", "mail. me@example.com"],
    ["a capital stays", "x", "ok; Next", "ok. Next"],
    ["code lines are left alone", "x", "x = y; z", "x = y; z"],
    ["a parenthesis protects its line only", "x", "f(a); b\nc; d", "f(a); b\nc. D"],
    ["an address alone does not protect", "x", "see https://a.b/x?q=(1); then", "see https://a.b/x?q=(1). Then"],
    ["a source with a semicolon keeps them", "a; b", "ok; next", "ok; next"],
    ["a semicolon without a blank stays", "x", "a;b", "a;b"],
    ["blanks before a line break go", "x", "one  \ntwo\t\nthree  ", "one\ntwo\nthree  "],
    ["the source's own trailing blanks keep them", "a \nb", "one  \ntwo", "one  \ntwo"],
  ])("%s", (_what, source, output, cleaned) => {
    expect(cleanPunctuation(source, output)).toBe(cleaned);
  });
});
