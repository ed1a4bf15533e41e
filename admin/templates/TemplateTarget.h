// Whose template a "Template" node edits: the object (the node's parent)
// and the branch (the parent's parent), split from the end of the node's
// path, and the `templates` row's type and name they stand for. One table
// for the editor and the copy dialog; an unknown branch gives type 0 and an
// empty name. Also the one call that makes the template forms known.
#pragma once

#include <QString>

namespace zladmin {

struct TemplateTarget {
    QString object;
    QString branch;
    qint32 type = 0;
    QString name;
};

// From the full path of a "Template" node ("Zephlink\Carriers\c1\Template").
TemplateTarget TemplateTargetOf(const QString& nodePath);
// The row's type and name for a branch and object.
void TemplateRowOf(const QString& branch, const QString& object, qint32& type, QString& name);
// "Template:<branch>-<object>", the audit object of a template's change.
QString TemplateAuditObject(const QString& branch, const QString& object);

// frmTemplate as a panel, frmCopyTemplate as the opener the node actions
// call (CopyFrom as its setting, run modally); a panel already registered
// (by a test) is left alone.
void RegisterTemplateForms();

}  // namespace zladmin
