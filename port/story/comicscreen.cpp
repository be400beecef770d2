#include "story/comicscreen.h"

bool ComicScreen::load(const std::string&) { return false; }
