// STUB: replaced by the door's entry.
int main() { return 0; }
