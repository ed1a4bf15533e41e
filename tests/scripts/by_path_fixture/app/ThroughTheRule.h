/* Declares the settings reader, which takes its file by path. */
bool ReadSettings(const QString& path);
