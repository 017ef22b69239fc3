// Time to read a page call whose argument is 1 MiB of text, as the shell reads every call:
// parse_json with the depth limit, against the JSON library's own parse of the same text (the
// floor). Thread CPU time, so that other work on a shared machine does not count.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace {

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Parse>
double time_ms(const std::string& text, Parse parse) {
  double began = thread_cpu_ms();
  parse(text);
  return thread_cpu_ms() - began;
}

}  // namespace

int main() {
  // Text as a page sends it: mostly plain letters, some escapes, some non-ASCII.
  std::string body;
  while (body.size() < (1u << 20))
    body += "The quick brown fox \\\"jumps\\\" over the lazy d\xc3\xb6g.\\n";
  std::string call = R"({"cmd":"write_and_paste_to_app","args":{"targetHwnd":1,"text":")" + body +
                     R"(","pasteCombo":"auto"}})";
  auto ours = [](const std::string& text) {
    if (!kestro::parse_json(text, kestro::kMaxJsonDepth + 1)) std::abort();
  };
  auto library = [](const std::string& text) {
    if (kestro::Json::parse(text, nullptr, false).is_discarded()) std::abort();
  };
  // Interleaved pairs: each ratio compares two runs made moments apart.
  std::vector<double> ours_ms, library_ms, ratios;
  for (int i = 0; i < 81; ++i) {
    double a = time_ms(call, ours);
    double b = time_ms(call, library);
    ours_ms.push_back(a);
    library_ms.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf(
      "reading a 1 MiB page call: median %.2f ms CPU, the JSON library alone %.2f ms"
      "   ratio %.3f (median of %zu interleaved pairs)\n",
      median(ours_ms), median(library_ms), median(ratios), ratios.size());
  return 0;
}
