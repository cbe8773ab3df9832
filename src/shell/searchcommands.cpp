#include "shell/mainwindow.h"

void TFQLV1Main::FirstPageHit() {}
void TFQLV1Main::PriorPageHit() {}
void TFQLV1Main::NextPageHit() {}
void TFQLV1Main::LastPageHit() {}
