#include <QApplication>
#include <string>
#include <vector>

#include "app/displaycheck.h"
#include "app/wiring.h"
#include "platform/system.h"
#include "platform/text.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  plat::PrefaultHeap(kStartHeapBytes);
  const QtMessageHandler former = BeginDisplayCheck();
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  EndDisplayCheck(former);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(plat::Utf8ToCp1252(argv[i]));
  TProgramWiring wiring(std::move(args));
  return RunQuillarium(wiring.Start());
}
