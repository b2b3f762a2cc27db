// Connects the browser's entries to the photo tools' windows (at start-up, once).
#pragma once

namespace vistarel::platform {
class FormStorage;
}

void InstallerOutilsPhoto(vistarel::platform::FormStorage *stockage);
