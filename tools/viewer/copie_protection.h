// The copy made before a photo is opened in an outside editor that the user asked to protect
// it from: "-m.jpg" in place of the photo's extension, beside it, never over an existing file
// (perhaps the user's earlier edit), which gives "-m-2.jpg", "-m-3.jpg" and so on.
#pragma once

#include <QString>

#include <functional>

namespace vistarel::visionneuse {

// The copy's name for a ".jpg" or ".jpeg" photo (any case), the first name that `existe`
// says is free; empty for any other photo (it is opened itself). Only the file name's
// extension is replaced: a folder named "x.jpg" is left alone.
QString NomCopieProtection(const QString &photo,
                           const std::function<bool(const QString &)> &existe);

// Makes the copy; the path opened in the editor (the copy), or empty when no copy could be
// made (the reason in *erreur) or the photo is not a JPEG.
QString CreerCopieProtection(const QString &photo, QString *erreur = nullptr);

} // namespace vistarel::visionneuse
