// Comic cutscene screens.
#pragma once

#include <string>

class ComicScreen {
 public:
  // Loads the comic image tables; false when missing.
  bool load(const std::string& dataDir);
};
