import vorn
print(vorn.__doc__)
