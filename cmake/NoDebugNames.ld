/* Added to the default link script: split DWARF objects carry name tables
   for a linker that builds an index from them; ours does not, and gdb
   indexes the programs itself, so the tables are dropped from every
   program instead of being copied into each (several MB a test program). */
SECTIONS
{
  /DISCARD/ : { *(.debug_gnu_pubnames) *(.debug_gnu_pubtypes) }
}
INSERT AFTER .comment;
