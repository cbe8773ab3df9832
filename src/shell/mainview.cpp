#include "shell/mainwindow.h"

void TFQLV1Main::MainViewRequest(QObject*, const std::string&, const std::string&, const std::string&,
                                 const TStringList&) {}
void TFQLV1Main::ShowDomInTarget(QObject*, const std::string&, const std::string&, const std::string&, tQLXDomNode*) {}
