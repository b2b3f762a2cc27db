// "Accéder aux SmartPhones": the smartphone window fetches files into the staging folder,
// then the copy window opens on them, clearing the marked list without asking.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/utilitaires.h"
#include "copy/fen_smart_phones.h"
#include "platform/portable_devices_gphoto2.h"

void TFen_VisuApercus::Bt_SmartPhonesClick() {
    ListeFichiersSmartPhones.clear();
    TailleFichiersSmartPhones = 0;
    {
        auto fabrique = FabriqueAppareilsPortables;
        if (!fabrique)
            fabrique = [] { return std::make_unique<vistarel::platform::GPhoto2Devices>(); };
        TFen_smartPhones fenetre(fabrique, this);
        emit FenetreSmartPhonesOuverte(&fenetre);
        fenetre.exec();
    }
    if (!ListeFichiersSmartPhones.isEmpty())
        OuvrirCopieAvancee(true, ListeFichiersSmartPhones.join(QLatin1Char('\n')),
                           TailleFichiersSmartPhones);
}
