// A program of one door room linked whole with the rooms below it (see
// door/CMakeLists.txt): it builds only when the room calls nothing above.
int main() { return 0; }
