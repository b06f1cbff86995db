// Process entry: hands the main thread to app_main.
#include "main/app_main.h"

int main(int argc, char** argv) {
  return nibblet::app_main(argc, argv);
}
