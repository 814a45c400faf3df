// STUB: replaced by gazette-tool.
int main() { return 0; }
