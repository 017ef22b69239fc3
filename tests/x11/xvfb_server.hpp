#pragma once
// A private Xvfb server for one test suite: started on a display number it picks itself, named in
// $DISPLAY while it runs, and ended by its process id.

#include <string>
#include <vector>

namespace kestro::testing {

class XvfbServer {
 public:
  // Extra arguments for Xvfb: "-tst" leaves out the XTEST extension.
  explicit XvfbServer(const std::vector<std::string>& extra = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

}  // namespace kestro::testing
