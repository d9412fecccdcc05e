# Stack that one level of vesk's walk takes at most, with the engine and the
# console calls below it. The one definition: the walk gets it as
# VESK_LEVEL_STACK_ROOM (search/CMakeLists.txt), and the DOS build's stack
# check proves it (platform/msdos/programs.cmake).
set(vesk_level_stack_room 2240)
