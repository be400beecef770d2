// zoq_native_dizoda: the Dizoda's program entry.
#include <memory>

#include "shell/placeholder_host.h"
#include "shell/run.h"

int main() {
  return dizoda::run([](dizoda::EventSink&) { return std::make_unique<dizoda::PlaceholderHost>(); });
}
