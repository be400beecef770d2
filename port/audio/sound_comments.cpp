// Ped voice comments: lines of the comment kinds on voice entities of their
// own that follow the peds. Until peds comment there is nothing to step.
#include "audio/sound.h"

void Sound::updatePedComments(Game&) {}
