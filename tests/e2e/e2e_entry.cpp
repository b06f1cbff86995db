// The program as the end-to-end tests run it: the same start-up, with the pet window's page taken
// from NIBBLET_E2E_MAIN_PAGE when set (a page of the test build, e.g. "test/probe.html#do=...").
#include <cstdlib>

#include "main/app_main.h"

int main(int argc, char** argv) {
  return nibblet::app_main(argc, argv, [](nibblet::framework::Context& context) {
    const char* page = std::getenv("NIBBLET_E2E_MAIN_PAGE");
    if (!page || !*page) return;
    for (auto& window : context.windows) {
      if (window.config.label == "main") window.config.url = page;
    }
  });
}
