// zoq_native_dizoda: the Dizoda's program entry.
#include <memory>

#include "lib/dizoda_host.h"
#include "shell/run.h"

int main() {
  return dizoda::run([](dizoda::EventSink& events) { return std::make_unique<dizoda::DizodaHost>(events); });
}
