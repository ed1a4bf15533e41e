/*
 * AddBackslash only builds a string; the other three open by name.
 */
namespace mdlZLCommon {
bool ReadFile(const QString& path, QString& text);
bool Peek(const QString& path);
QString AddBackslash(const QString& path);
void HandOver();
}
