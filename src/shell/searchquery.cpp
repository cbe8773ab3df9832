#include "shell/mainwindow.h"

std::string TFQLV1Main::BuildSearchQuery(const std::string& templ) { return templ; }
