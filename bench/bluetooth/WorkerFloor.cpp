// A process that loads the worker's libraries and ends: the start-up cost no
// worker code can go below.

int main()
{
    return 0;
}
