/*
 * Runs the key help dialog modally with an empty model, and returns -1 when there is no host or
 * template.
 */
#include "ui/helpkey.h"

#include "platform/dialog/Dialog.h"

int32_t helpkey::DoModal(plat::Window* owner)
{
    plat::DialogHost* host = plat::CurrentDialogHost();
    const plat::DialogTemplate tmpl = plat::LoadDialogTemplate("dialog166.txt");
    if (!host || tmpl.id == 0) return -1;
    plat::DialogModel model;
    return host->RunModal(owner, tmpl, model);
}
