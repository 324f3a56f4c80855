/*
 * Loads a dialog template and runs it modally through the current dialog host, with its list
 * filled from lines.
 */
#include "ui/CValueDialog.h"

#include "platform/dialog/Dialog.h"

namespace {
constexpr int32_t kList = 1002;
}

int32_t CValueDialog::DoModal(plat::Window* owner)
{
    plat::DialogHost* host = plat::CurrentDialogHost();
    const plat::DialogTemplate tmpl = plat::LoadDialogTemplate("dialog131.txt");
    if (!host || tmpl.id == 0) return -1;
    plat::DialogModel model;
    model.SetItems(kList, lines);
    return host->RunModal(owner, tmpl, model);
}
