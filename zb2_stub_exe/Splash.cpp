#include "zb2_stub_exe/Splash.h"

// The window comes with the X window layer; until then the splash shows nothing.
bool Splash::Show(const std::string& picturePath) { return LoadSplashPicture(picturePath, &m_picture) && false; }

void Splash::Hide() {}

unsigned Splash::Main(void*) { return 0; }
