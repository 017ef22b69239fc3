// Cleans typographic punctuation out of a model's result when the user's own text did not use
// that kind of punctuation: each rule looks at the whole source, and changes the output only when
// the source is free of it. Words stay as they are, apart from the capital letter after a
// semicolon that became a full stop.

const TypographicSpaces = /[\u00A0\u2007\u202F]/;
const TypographicHyphens = /[\u2010\u2011]/;
const CurlySingle = /[\u2018\u2019]/;
const CurlyDouble = /[\u201C\u201D]/;
const Dashes = /[\u2014\u2013]/;

// Characters that mark a line as code or markup, which rule 6 leaves alone.
const CodeLike = /[{}=()<>`]/;
const Address = /https?:\/\/\S*/g;

function capitalised(word: string): string {
  const first = String.fromCodePoint(word.codePointAt(0) ?? 0);
  if (/^[#@0-9A-Z]/.test(word) || word.includes("@")) return word;
  return first.toUpperCase() + word.slice(first.length);
}

function joinSemicolonSentences(line: string): string {
  if (CodeLike.test(line.replace(Address, ""))) return line;
  return line.replace(/\.?;\s+(\S+)/g, (_whole, word: string) => `. ${capitalised(word)}`);
}

export function cleanPunctuation(source: string, output: string): string {
  let text = output;
  if (!TypographicSpaces.test(source)) text = text.replace(/[\u00A0\u2007\u202F]/g, " ");
  if (!TypographicHyphens.test(source)) text = text.replace(/[\u2010\u2011]/g, "-");
  if (!CurlySingle.test(source) && !text.includes("\u201A")) text = text.replace(/[\u2018\u2019]/g, "'");
  if (!CurlyDouble.test(source) && !text.includes("\u201E")) text = text.replace(/[\u201C\u201D]/g, '"');
  if (!Dashes.test(source)) {
    text = text.replace(/(\d)\s*[\u2014\u2013]\s*(\d)/g, "$1-$2");
    text = text.replace(/(\S)[ \t]*[\u2014\u2013][ \t]*(?=\S)/g, "$1, ");
  }
  if (!source.includes(";")) text = text.split("\n").map(joinSemicolonSentences).join("\n");
  if (!/[ \t]\n/.test(source)) text = text.replace(/[ \t]+\n/g, "\n");
  return text;
}
