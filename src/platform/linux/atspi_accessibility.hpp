#pragma once
// The accessibility port over AT-SPI: the accessibility bus that GTK, Qt and VTE publish their
// widgets on, reached over D-Bus.

#include <memory>

#include "platform/accessibility.hpp"

namespace kestro {

// Asks on a thread of its own, which it starts at the first question; a caller waits for an
// answer at most a fraction of a second. The bus is the one AT_SPI_BUS_ADDRESS names, else the
// one the session bus's accessibility launcher tells of; a launcher that is not running is not
// started: with none running, no program has published anything to ask about.
std::unique_ptr<Accessibility> make_atspi_accessibility();

}  // namespace kestro
