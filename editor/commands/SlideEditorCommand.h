// The main window's way into the slide editor: the selected slide edited, then shown again.
#pragma once

#include <string>

namespace lumetra {

class IEditorHost;
class TEditSlideForm;

// Template names are asked with the editor's name dialog, which refuses names already taken.
void AskTemplateNamesWithDialog(TEditSlideForm& form);

// Edits the slide selected on the timeline; false (nothing done) when no slide is selected
// (a transition cell or nothing).
bool EditSelectedSlide(IEditorHost& host);

// Opens the slide editor on a template ("default" makes a new one) and shows it modally. The
// name the template was saved under, empty when it was not saved or could not be opened.
std::string EditSlideTemplate(IEditorHost& host, const std::string& name);

// Saves the slide as a new template through the slide editor's "add to templates" button,
// without showing the editor. The new template's name, empty when none was saved.
std::string SaveSlideAsTemplate(IEditorHost& host, int index);

}  // namespace lumetra
