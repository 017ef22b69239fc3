// Which words of a review's result are new or changed against its source, for the review page's
// underline and edit count. Only the result's words are represented: words the result dropped
// leave no trace. Answers null, meaning "show no highlight", when the texts are empty, too long,
// too different or unchanged. A pure function of its two texts.

export interface WordToken {
  text: string;
  // Always false for whitespace.
  changed: boolean;
}

export interface WordDiff {
  // The whole result, cut into words and whitespace runs; joined they give the result back.
  tokens: WordToken[];
  // How many tokens are marked changed; at least 1.
  changes: number;
}

// Above this many source-word x result-word pairs no highlight is computed: it bounds both the
// time and the table, so no common-subsequence length can exceed 500 and 16-bit cells suffice.
export const MaxWordPairs = 250_000;

// Below this share of common words the texts count as too different to mark anything.
export const MinSimilarity = 0.4;

// Exactly this set: the ASCII controls TAB..CR, space, no-break space, ogham space, the spaces
// of the General Punctuation block, the line and paragraph separators, narrow no-break space,
// medium mathematical space, ideographic space and the byte-order mark.
const whitespaceClass =
  "\\u0009-\\u000D\\u0020\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";
const wordPattern = new RegExp(`[^${whitespaceClass}]+`, "gu");
const piecePattern = new RegExp(`[${whitespaceClass}]+|[^${whitespaceClass}]+`, "gu");
const whitespaceRun = new RegExp(`^[${whitespaceClass}]`, "u");

export function splitWords(text: string): string[] {
  return text.match(wordPattern) ?? [];
}

// Letters and numbers only; combining marks count as neither, so they are stripped at the ends.
const letterOrNumber = /[\p{L}\p{N}]/u;

// The form two words are aligned by: lower-cased without regard to locale, then without the
// leading and trailing runs of characters that are neither letters nor numbers.
//
// The ends are found by walking in from each side, not by a regular expression anchored at the
// end: such a pattern is tried again from every character of a long inner run of symbols (a word
// of thousands of joined emoji between two letters), which takes seconds and freezes the popup.
export function normalizeWord(word: string): string {
  const chars = Array.from(word.toLowerCase());
  let start = 0;
  while (start < chars.length && !letterOrNumber.test(chars[start]!)) start++;
  let end = chars.length;
  while (end > start && !letterOrNumber.test(chars[end - 1]!)) end--;
  return chars.slice(start, end).join("");
}

export function diffWords(source: string, result: string): WordDiff | null {
  const sourceWords = splitWords(source);
  const resultWords = splitWords(result);
  const n = sourceWords.length;
  const m = resultWords.length;
  if (n === 0 || m === 0 || n * m > MaxWordPairs) return null;
  const s = sourceWords.map(normalizeWord);
  const r = resultWords.map(normalizeWord);

  // lcs[i * width + j]: the longest common subsequence of s[i..] and r[j..]; the last row and
  // column stay 0.
  const width = m + 1;
  const lcs = new Uint16Array((n + 1) * width);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      lcs[i * width + j] =
        s[i] === r[j]
          ? lcs[(i + 1) * width + j + 1]! + 1
          : Math.max(lcs[(i + 1) * width + j]!, lcs[i * width + j + 1]!);
    }
  }
  if (lcs[0]! / Math.max(n, m) < MinSimilarity) return null;

  // An aligned pair leaves its result word unmarked only when the two words are identical; a
  // pair that differs in case or edge punctuation aligns but is still marked.
  const unchanged = new Array<boolean>(m).fill(false);
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (s[i] === r[j]) {
      unchanged[j] = sourceWords[i] === resultWords[j];
      i++;
      j++;
    } else if (lcs[(i + 1) * width + j]! >= lcs[i * width + j + 1]!) {
      i++; // ties drop the source word
    } else {
      j++;
    }
  }

  const tokens: WordToken[] = [];
  let changes = 0;
  let word = 0;
  for (const piece of result.match(piecePattern) ?? []) {
    if (whitespaceRun.test(piece)) {
      tokens.push({ text: piece, changed: false });
      continue;
    }
    const changed = !unchanged[word++];
    if (changed) changes++;
    tokens.push({ text: piece, changed });
  }
  return changes === 0 ? null : { tokens, changes };
}
