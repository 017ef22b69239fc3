#include "app/start_app.hpp"

int main(int argc, char** argv) {
  kestro::start_app(argc, argv);
}
