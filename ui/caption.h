// The caption of the program's message boxes: the application object's name. The application
// object registers where its name is kept while it exists, so that a window finds the caption
// without knowing the application object.
#ifndef UI_CAPTION_H
#define UI_CAPTION_H

// The registered name, or the empty text while no name is registered.
const char* AfxGetAppName();

// Registers the place that holds the program's name (read at each call of AfxGetAppName, so a
// later change of the name shows); null unregisters it.
void RegisterAppName(const char* const* name);

#endif
