/* Two entry points: Refresh reaches a file read through one helper, Unreached through two. */
void Refresh();
void Unreached();
